// Lays the main window out for any sizes, base units and split positions;
// no size may come out negative and nothing may overflow.
#include "shell/main_layout.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace mainlayout;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int32_t v[6] = {};
    std::memcpy(v, data, size < sizeof v ? size : sizeof v);
    const uint8_t flags = size > sizeof v ? data[sizeof v] : 0;

    LayoutInput in;
    in.clientWidth = v[0];
    in.clientHeight = v[1];
    in.baseX = v[2];
    in.baseY = v[3];
    in.splitX = v[4];
    in.splitY = v[5];
    in.alternate = flags & 1;
    in.buttonsOnTop = flags & 2;
    const MainLayout layout = ComputeLayout(in);
    for (const Rect &r : layout.controls) {
        if (r.w < 0 || r.h < 0)
            __builtin_trap();
    }
    StatusAreaFrame(layout);
    return 0;
}

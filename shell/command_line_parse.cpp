#include "shell/command_line_parse.h"

#include <algorithm>

namespace {

constexpr size_t kRemoteBaseMax = 255;

bool StartsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

} // namespace

CommandLineRequest ParseCommandLineRequest(std::string text)
{
    CommandLineRequest r;
    if (const size_t at = text.find("-ascii"); at != std::string::npos) {
        r.ascii = true;
        // the option and the blank after it; at the end of the line, the rest
        if (text.size() - at < 8)
            text.resize(at);
        else
            text.erase(at, 7);
        // "host:path -ascii" would otherwise leave a blank at the end of the path,
        // which the server takes as part of the file name.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
    }
    std::replace(text.begin(), text.end(), '\\', '/');

    if (const size_t at = text.find("local:"); at != std::string::npos) {
        const size_t nameStart = at + 6;
        const size_t nameEnd = std::min(text.find(' ', nameStart), text.size());
        r.localName = text.substr(nameStart, nameEnd - nameStart);
        if (at == 0) {
            r.sending = true;
            const size_t rest = text.find_first_not_of(' ', nameEnd);
            text = rest == std::string::npos ? std::string() : text.substr(rest);
        } else {
            text.resize(at - 1); // the separator before "local:" goes too
        }
        if (r.sending && r.localName.empty()) {
            r.error = std::string("Can't send file with no name\n") + kCommandLineSyntax;
            return r;
        }
    }

    if (StartsWith(text, "file://") || StartsWith(text, "ftp://")) {
        text.erase(0, text.find("//") + 2);
        if (const size_t slash = text.find('/'); slash != std::string::npos)
            text[slash] = ':';
    }
    if (StartsWith(text, "//")) {
        text.erase(0, 2);
        if (text.find(':') == std::string::npos)
            if (const size_t slash = text.find('/'); slash != std::string::npos)
                text[slash] = ':';
    }

    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        r.error = kCommandLineSyntax;
        return r;
    }
    r.hostPart = text.substr(0, colon);
    r.remotePath = text.substr(colon + 1);
    const size_t lastSlash = r.remotePath.rfind('/');
    r.remoteBase = (lastSlash == std::string::npos ? r.remotePath : r.remotePath.substr(lastSlash + 1))
                       .substr(0, kRemoteBaseMax);
    r.valid = true;
    return r;
}

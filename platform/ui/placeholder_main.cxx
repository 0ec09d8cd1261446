// Stands in for the program's entry point until the shell exists, so the
// toolkit is linked and the build proves it from the start.
#include <QApplication>
#include <QLabel>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QLabel label("Tessivane");
    label.setWindowTitle("Tessivane");
    label.show();
    return 0;
}

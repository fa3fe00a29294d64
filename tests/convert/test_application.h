#pragma once

#include <QGuiApplication>

namespace lumetta::testing {

// Fonts and captions need a GUI application object (offscreen in the tests). Made once, on
// first use, and kept for the rest of the test program.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "lumetta_tests_convert";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* application =
        QGuiApplication::instance() == nullptr ? new QGuiApplication(argc, argv) : nullptr;
    (void)application;
}

} // namespace lumetta::testing

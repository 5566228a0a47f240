// The main function of a benchmark that needs widgets: offscreen, with the host's application
// object; an exception ends the run with exit code 1.
#pragma once

#include "host/core/Application.h"

#include <QApplication>

#include <cstdio>
#include <exception>

namespace bench {

template <class Run> int offscreenMain(int argc, char** argv, const char* name, Run&& run) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    host::TApplication hostApplication;
    try {
        run();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s failed: %s\n", name, error.what());
        return 1;
    }
}

} // namespace bench

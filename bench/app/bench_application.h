#pragma once

#include <QApplication>

namespace sharpline::bench {

// The one application object of the Sharpline benchmark program, made at first use and shared by
// every benchmark in it (Qt allows only one per process).
inline QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_app";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

}  // namespace sharpline::bench

// golden_samples DIR: writes the container of every golden development case as DIR/<case>.raw,
// so that the Python tests develop exactly the pictures whose hashes are committed.
#include <cstdio>
#include <string>

#include "golden_cases.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: golden_samples DIR\n");
        return 2;
    }
    for (const rawmill::testing::GoldenCase& c : rawmill::testing::goldenCases()) {
        rawwriter::ContainerOptions container;
        container.order = c.order;
        const std::string path = std::string(argv[1]) + "/" + c.name + ".raw";
        if (!rawwriter::writeFile(path, rawwriter::buildContainer(
                                            rawmill::testing::goldenMosaic(c),
                                            rawmill::testing::goldenProperties(c), container))) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}

// Writes the application's icon into an icon theme folder:
//   tessory-icons <hicolor folder> <icon name>
// gives <folder>/<N>x<N>/apps/<name>.png at each size and
// <folder>/scalable/apps/<name>.svg. The build runs it into its share/icons.

#include "ApplicationIcon.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tessory-icons <hicolor folder> <icon name>\n");
        return 2;
    }
    const std::filesystem::path theme = argv[1];
    const std::string name = argv[2];
    for (const int size : tessory::app::applicationIconSizes()) {
        const auto folder = theme / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::filesystem::create_directories(folder);
        const auto file = folder / (name + ".png");
        if (!tessory::app::applicationIcon(size).save(QString::fromStdString(file.string()), "PNG")) {
            std::fprintf(stderr, "tessory-icons: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    const auto scalable = theme / "scalable" / "apps";
    std::filesystem::create_directories(scalable);
    std::ofstream svg(scalable / (name + ".svg"), std::ios::binary | std::ios::trunc);
    svg << tessory::app::applicationIconSvg();
    if (!svg.flush()) {
        std::fprintf(stderr, "tessory-icons: cannot write the scalable icon\n");
        return 1;
    }
    return 0;
}

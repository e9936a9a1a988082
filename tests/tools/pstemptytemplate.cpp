// Writes the generated source that carries the program's empty PST:
//   pstemptytemplate OUT.cpp
// The product build cannot run a tool from tests/, so the output is committed as it stands.
#include <cstdio>
#include <fstream>

#include "tests/pstbuilder/StoreBuilder.h"
#include "tests/pstbuilder/TemplateSource.h"

int main(int argc, char** argv)
{
    using namespace VelmoorTest::PstBuilder;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.cpp\n", argv[0]);
        return 2;
    }
    const std::string text = RenderEmptyTemplateSource(BuildEmptyTemplate());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// olm-ls ARCHIVE: the folder tree of an Outlook for Mac archive, one folder a line, indented by
// depth, with its item count.
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: olm-ls ARCHIVE\n");
        return 2;
    }
    return 0;
}

#include "gui/viewer/lumatrace_app.h"

int main(int argc, char** argv) {
    return gui::RunLumatrace(argc, argv);
}

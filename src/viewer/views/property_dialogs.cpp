/*
 * Holds the installed PropertyDialogs pointer that every view reads when running its dialog.
 */
#include "viewer/views/property_dialogs.h"

namespace views {

namespace {
PropertyDialogs* g_dialogs = nullptr;
}

void SetPropertyDialogs(PropertyDialogs* dialogs) {
    g_dialogs = dialogs;
}

PropertyDialogs* GetPropertyDialogs() {
    return g_dialogs;
}

}  // namespace views

#include "KestrixApp.h"

#include <wx/init.h>

// wxEntry skips OnExit when OnInit returns false and exits with 255; this
// application's start-up always returns false by design, so the shutdown
// that must still follow is done here.
int main(int argc, char** argv) {
    if (!wxEntryStart(argc, argv)) {
        return 255;
    }
    wxTheApp->CallOnInit();
    const int exitCode = wxTheApp->OnExit();
    wxEntryCleanup();
    return exitCode;
}

// An empty dialog shown the way Kestrix shows its window: the footprint and
// start-up time of the toolkit alone, to set Kestrix's against.

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>

class EmptyDialogApp : public wxApp {
public:
    bool OnInit() override {
        wxDialog dialog(nullptr, wxID_ANY, "Empty", wxDefaultPosition, wxDefaultSize,
                        wxDEFAULT_DIALOG_STYLE);
        dialog.ShowModal();
        return false;
    }
};

wxIMPLEMENT_APP_NO_MAIN(EmptyDialogApp);

int main(int argc, char** argv) {
    if (!wxEntryStart(argc, argv)) {
        return 255;
    }
    wxTheApp->CallOnInit();
    const int exitCode = wxTheApp->OnExit();
    wxEntryCleanup();
    return exitCode;
}

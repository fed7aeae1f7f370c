/*
 * Starts the sockets, runs the main dialog modally as the whole session, then returns false so no
 * event loop follows. main calls OnExit afterwards, which releases the sockets.
 */
#include "KestrixApp.h"

#include "MainDialog.h"
#include "Platform.h"

#include "../resources/app_icon.xpm"

wxIMPLEMENT_APP_NO_MAIN(KestrixApp);

bool KestrixApp::OnInit() {
    Platform::StartSockets();
    MainDialog dialog(nullptr, wxID_ANY, "Kestrix", wxDefaultPosition, wxDefaultSize,
                      wxDEFAULT_DIALOG_STYLE);
    dialog.SetIcon(wxICON(APP_ICON));
    dialog.SetWindowStyleFlag(dialog.GetWindowStyleFlag() | wxMINIMIZE_BOX);
    dialog.ShowModal();
    return false;
}

int KestrixApp::OnExit() {
    Platform::CleanupSockets();
    return 0;
}

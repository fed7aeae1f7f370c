#ifndef KESTRIX_APP_KESTRIXAPP_H
#define KESTRIX_APP_KESTRIXAPP_H

#include <wx/app.h>

// Runs the main dialog modally from start-up; the framework's own main loop
// is never entered.
class KestrixApp : public wxApp {
public:
    // Always false: all work happened inside the dialog's modal run.
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(KestrixApp);

#endif

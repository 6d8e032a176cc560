// SPDX-License-Identifier: MIT
#include "app/module1.h"

#include <QApplication>
#include <QSessionManager>
#include <memory>

#include "app/fin.h"
#include "app/settingsstore.h"
#include "app/teardown.h"
#include "ui/frmabout.h"
#include "ui/helpcommands.h"

namespace tavren::Module1 {

QPointer<frmMain>& MainForm() {
    static QPointer<frmMain> form;
    return form;
}

MainServices ApplicationServices() {
    MainServices services;
    auto box = std::make_shared<QtMessageBox>();
    services.messageBox = box;
    services.fin = [box](frmMain& window) { Fin(*box, &window, [] { EndProcessNow(); }); };
    services.unload = [](frmMain& window) {
        QtSettingsStore store;
        UnloadMainWindow(window, store);
    };
    WireHelpAndAbout(services);
    return services;
}

void WireHelpAndAbout(MainServices& services) {
    // The help contents, the keyword search and the About dialog are wired here.
    services.helpContents = [](frmMain& window) { ShowHelp(&window, HELP_CONTENTS); };
    services.helpSearch = [](frmMain& window) { ShowHelp(&window, HELP_PARTIALKEY); };
    services.about = [](frmMain& window) { ShowAbout(&window); };
}

void Main() {
    auto* form = new frmMain(ApplicationServices());
    form->setAttribute(Qt::WA_DeleteOnClose);
    MainForm() = form;
    // Logging off or shutting down closes the window like its close box, so
    // the teardown runs on that road too.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, form,
                     [form](QSessionManager&) { form->close(); });
    form->show();
}

}  // namespace tavren::Module1

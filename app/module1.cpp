// SPDX-License-Identifier: MIT
#include "app/module1.h"

#include <QApplication>
#include <QSessionManager>

#include "app/fin.h"
#include "app/teardown.h"
#include "convert/convertzuxml.h"
#include "platform/installpaths.h"
#include "ui/commondialog.h"
#include "ui/frmabout.h"
#include "ui/helpcommands.h"

namespace tavren::Module1 {

MainServices MainWindowServices(const std::shared_ptr<AppServices>& services) {
    MainServices main;
    // Shares the ownership of the whole set, so the box lives as long as any
    // holder of it.
    main.messageBox = std::shared_ptr<IMessageBox>(services, &services->messageBox);
    main.commonDialog = [](QWidget& owner) { return std::make_shared<QtCommonDialog>(&owner); };
    main.convert = ConvertZuXML;
    main.fin = [services](frmMain& window) {
        Fin(services->messageBox, &window, [] { EndProcessNow(); });
    };
    main.helpContents = [services](frmMain& window) {
        RunHelpCommand(&window, HelpPass(), HELP_CONTENTS, services->helpViewer,
                       services->messageBox);
    };
    main.helpSearch = [services](frmMain& window) {
        RunHelpCommand(&window, HelpPass(), HELP_PARTIALKEY, services->helpViewer,
                       services->messageBox);
    };
    main.about = [services](frmMain& window) { ShowAbout(&window, services->SysInfo()); };
    main.unload = [services](frmMain& window) { UnloadMainWindow(window, services->settings); };
    return main;
}

frmMain* Main() {
    // Made around its first picture: the captions fitted while the window
    // is mapped, the option panel (closed at the start) once it is drawn.
    auto* form = new frmMain(MainWindowServices(std::make_shared<AppServices>()), nullptr,
                             WindowMaking::AroundFirstPicture);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Logging off or shutting down closes the window like its close box, so
    // the teardown runs on that road too.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, form,
                     [form](QSessionManager&) { form->close(); });
    form->show();
    return form;
}

}  // namespace tavren::Module1

// SPDX-License-Identifier: MIT
// frmAbout (the historical name of the About dialog's form).
// frmAbout, the About dialog: the application's icon, name and version, a
// credit line and a rights notice, with "OK" and "ｼｽﾃﾑ情報(&S)...". A modal
// dialog of fixed size, owned by the main window, created at each opening and
// destroyed at its closing.
#pragma once

#include <QDialog>
#include <array>

#include "ui/sysinfo.h"

class QLabel;
class QPushButton;

namespace tavren {

inline const QString kAboutCaption = QStringLiteral("Tavren: ﾊﾞｰｼﾞｮﾝ情報");

class frmAbout final : public QDialog {
    Q_OBJECT
  public:
    // The dialog keeps its own copy of `services`; what they refer to must
    // outlive it.
    explicit frmAbout(QWidget* owner, const SysInfoServices& services);
    ~frmAbout() override;

    void StartSysInfo();
    void cmdSysInfo_Click();
    void cmdOK_Click();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Controls, named as in the form and made from ui/frmaboutlayout.h; tests
    // find them by these object names.
    QLabel* picIcon = nullptr;
    QLabel* Label1 = nullptr;
    std::array<QLabel*, 3> VTitle{};  // indexes 1 and 2
    QLabel* Label2 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

    const SysInfoServices services_;
};

// The Click event of "バージョン情報": creates frmAbout, shows it modal over
// owner and returns once it has closed; the dialog is destroyed by then.
void ShowAbout(QWidget* owner, const SysInfoServices& services);

}  // namespace tavren

#pragma once
// TForm: the base of every screen.
//
// A screen is a Designer form (<name>.ui) plus one class deriving TForm:
//
//   class TForm26 : public platform::TForm {
//       Q_OBJECT
//   public:
//       explicit TForm26(QWidget *parent = nullptr) : TForm(parent) {
//           ui.setupUi(this);
//           setCancelButton(ui.Button4);
//           setDefaultButton(ui.Button1);
//           platform::onClick(ui.Button1, this, [this] { Button1Click(); });
//           FormCreate();
//       }
//   protected:
//       void FormActivate() override;
//   ...
//   };
//
// What TForm gives every screen: a single fixed border (the size is fixed
// on first show, after layout), a system menu with the close box only, the
// window icon from resource ":/Icon_1", centring on the screen (or over the
// opener), the mode `Tag`, ShowModal with mrOk/mrCancel-like results,
// Esc for the cancel button and Enter for the default button (also while a
// line edit has the focus), an optional main menu, accessible names for its
// controls, and the hooks FormShow / FormActivate / FormClose.
//
// FormActivate runs every time the window is shown and again each time a
// modal screen that it opened returns (ShowModal of the child calls the
// opener's FormActivate after the child's loop ends). Window-system
// activation events are not used, so the order is the same everywhere.

#include <QDialog>
#include <QPointer>

class QPushButton;
class QMenuBar;

namespace platform {

// Results of ShowModal, numbered as the screens expect them.
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4,
                   mrIgnore = 5, mrYes = 6, mrNo = 7 };

class TForm : public QDialog {
    Q_OBJECT
public:
    enum class Position { ScreenCenter, OpenerCenter, AsDesigned };

    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    // The screen's mode (add/change on edit screens, caller on pickers).
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Shows the screen modally and returns its result (mrOk, mrCancel, ...).
    int ShowModal();
    // Ends the modal loop with a result (0 keeps the screen open).
    void setModalResult(int result);
    // Closes the screen with mrCancel.
    void Close();

    // The button closes the screen with mrCancel (as Close()).
    void closeOn(QPushButton *button);

    void setCancelButton(QPushButton *button);
    QPushButton *cancelButton() const { return m_cancel; }
    // The button pressed by Enter; may change while the screen is shown.
    void setDefaultButton(QPushButton *button);
    QPushButton *defaultButton() const { return m_default; }

    void setPosition(Position p) { m_position = p; }
    Position position() const { return m_position; }

    // The screen's main menu, created on first use and placed above the
    // form's top-level layout.
    QMenuBar *menuBar();
    bool hasMenuBar() const { return m_menuBar != nullptr; }

    // The screen currently running the innermost modal loop (nullptr if none).
    static TForm *activeModalForm();

    void accept() override;
    void reject() override;
    void done(int result) override;

protected:
    // Hooks; the defaults do nothing. FormCreate is called by the subclass
    // constructor after setupUi.
    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual void FormActivate() {}
    virtual void FormClose() {}

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void firstShowSetup();
    void placeWindow();

    int m_tag = 0;
    bool m_setupDone = false;
    bool m_closing = false;
    Position m_position = Position::ScreenCenter;
    QPointer<QPushButton> m_cancel;
    QPointer<QPushButton> m_default;
    QMenuBar *m_menuBar = nullptr;
    QPointer<TForm> m_opener;
};

// Runs a dialog's modal loop (exec) with the test seams' callback, if any.
// Every modal dialog the program starts (file pickers, print preview ...)
// goes through here.
int execModal(QDialog *dialog);

} // namespace platform

#pragma once
// The document pattern, written once for every header-with-lines screen
// (a process with its operations, a request with its lines, a receipt order
// with its items ...).
//
// A document screen derives DocumentForm and only describes itself: its
// controls (setupDocument), how its header is checked and written
// (headerChanged, headerComplete, writeHeader), how a line is added and
// changed (addLine, editLine: usually a DirectoryEdit line screen opened
// with a typed call), its line delete statement and its totals query. The
// steps live here:
//
//   save header    nothing changed: nothing happens; an incomplete header
//                  is refused with the document's message (the screen keeps
//                  what was typed); the document's question, if it has one,
//                  Yes/No; then writeHeader(), and the lines become editable.
//                  The list the document was opened from keeps its cursor.
//   save & close   as save; the screen closes unless the header was refused.
//   add line       addLine(), then the totals are read again.
//   change line    nothing on an empty list or while lines are read-only;
//                  the cursor is kept; editLine(); totals again.
//   delete line    nothing on an empty list; the question (Yes/No,
//                  "Удаление"), the statement with the line's id, the lines
//                  reopened, the cursor kept; totals again.
//   read-only      setLinesEditable(false) disables the line buttons and
//                  "save & close" (a new document before its first save, a
//                  document whose state no longer allows changes).
//
//   class TForm33 : public platform::DocumentForm {
//       ...
//       TForm33() {
//           ui.setupUi(this);
//           setupDocument({ui.DBGrid1, ui.Button1, ui.Button2, ui.Button3,
//                          ui.Button6, ui.Button4, ui.Button8}, &DataModule6->operation);
//           setLineDelete("Удалить строку?", "delete from mnf_operation.operation where id=");
//           setTotals(&full_price, [this](const data::Dataset &t) { ... show "Итого:" ... });
//           setHeaderRequired({ui.Edit2, ui.Edit3, ui.Edit4});
//           setHeaderMessages("Все поля должны быть заполнены.", "Сохранить изменения?", "Сохраннение");
//           setOwnerList(&DataModule6->proc_tech);
//       }
//       bool headerChanged() const override;
//       void writeHeader() override;
//       void addLine() override  { Form10->addOperation(proc_id, ii_id); }
//       void editLine() override { Form10->editOperation(proc_id, ii_id); }
//   };
//
// Every handler runs as one database action (platform/action.h).

#include "platform/form.h"
#include "platform/inputs.h"

#include <QList>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace data {
class Command;
class Dataset;
}

namespace platform {

class DBGridEh;

class DocumentForm : public TForm {
    Q_OBJECT
public:
    explicit DocumentForm(QWidget *parent = nullptr);

    enum class SaveResult { Nothing, Saved, Refused, Declined };

    // The steps, as the buttons run them.
    SaveResult saveHeader();
    void saveAndCloseClick();
    void addLineClick();
    void changeLineClick();
    void deleteLineClick();

    // Line buttons and "save & close" enabled or not (read-only by state).
    void setLinesEditable(bool on);

    // The lines of the document `id`: the lines query's parameter set and
    // the query opened anew.
    void openLines(const QString &param, const QVariant &id);
    // The totals query for the document `id`, opened and shown.
    void openTotals(const QString &param, const QVariant &id);
    // The totals query read again and shown.
    void refreshTotals();
    // Shows the screen modally; the lines and totals queries are closed
    // afterwards (they belong to the one document shown).
    int showDocument();

    data::Dataset *lines() const { return m_lines; }

protected:
    struct Parts {
        DBGridEh *grid = nullptr;
        QPushButton *addLine = nullptr;
        QPushButton *changeLine = nullptr;   // also a double click on a line
        QPushButton *deleteLine = nullptr;
        QPushButton *save = nullptr;
        QPushButton *saveAndClose = nullptr;
        QPushButton *cancel = nullptr;
    };
    // Binds the grid to the lines and connects the buttons; "add line" is
    // the default button and "cancel" the cancel button.
    void setupDocument(const Parts &parts, data::Dataset *lines);

    // The delete question and the fixed part of the delete statement (the
    // line's id follows); carrier empty: the data module's cmd_all.
    void setLineDelete(const QString &question, const QString &statement,
                       std::function<data::Command *()> carrier = {});
    // A query of the document's totals and how they are shown (also with
    // the query closed or empty).
    void setTotals(data::Dataset *totals, std::function<void(const data::Dataset &)> show);
    // The common case: one field of the totals query shown in a label
    // (empty when the query holds no row or a NULL).
    void setTotals(data::Dataset *totals, const QString &field, QLabel *label);
    // The refusal for an incomplete header and the question before writing
    // it (empty: no question).
    void setHeaderMessages(const QString &incomplete, const QString &question,
                           const QString &questionTitle);
    // The list the document was opened from: reopened after a header save
    // (the document's row changed), its cursor kept.
    void setOwnerList(data::Dataset *list) { m_owner = list; }
    // Header boxes that must not be empty after trimming (what the default
    // headerComplete checks).
    void setHeaderRequired(const QList<QLineEdit *> &boxes) { m_required = boxes; }
    // Header boxes stored in a column of the owner list: each takes no more
    // characters than its column holds (applied when the document is shown).
    void setHeaderColumn(QLineEdit *box, const QString &field) { m_limits.add(box, field); }

    // The document describes itself.
    virtual bool headerChanged() const = 0;
    virtual bool headerComplete() const;
    virtual void writeHeader() = 0;
    // The save failed after writeHeader() had run (the owner list could not
    // be read again): the action is rolled back, so the document takes back
    // what writeHeader() noted as saved and the next save writes again.
    virtual void headerWriteUndone() {}
    virtual void addLine() = 0;
    virtual void editLine() = 0;

private:
    data::Dataset *m_lines = nullptr;
    data::Dataset *m_totals = nullptr;
    data::Dataset *m_owner = nullptr;
    std::function<void(const data::Dataset &)> m_showTotals;
    QPushButton *m_addLine = nullptr;
    QPushButton *m_changeLine = nullptr;
    QPushButton *m_deleteLine = nullptr;
    QPushButton *m_saveAndClose = nullptr;
    QString m_deleteQuestion;
    QString m_deleteStatement;
    std::function<data::Command *()> m_deleteCarrier;
    QList<QLineEdit *> m_required;
    ColumnLimits m_limits;
    QString m_incomplete;
    QString m_question;
    QString m_questionTitle;
};

} // namespace platform

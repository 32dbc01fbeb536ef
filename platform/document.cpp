/*
 * Carries out the document steps declared in document.h. setupDocument stores the line buttons and
 * the lines dataset and connects the grid and the buttons to the click handlers. Each handler
 * calls the screen's own overrides (writeHeader, addLine, editLine) and then reads the lines, the
 * totals or the owner list again. m_lines, m_totals with m_showTotals, and m_owner are the state
 * the steps share, so setupDocument has to run before openLines, which uses m_lines without a null
 * check.
 */
#include "platform/document.h"

#include "data/action_transaction.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "platform/dbgrid.h"
#include "platform/messages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

namespace platform {

DocumentForm::DocumentForm(QWidget *parent) : TForm(parent) {}

void DocumentForm::setupDocument(const Parts &parts, data::Dataset *lines)
{
    m_lines = lines;
    m_addLine = parts.addLine;
    m_changeLine = parts.changeLine;
    m_deleteLine = parts.deleteLine;
    m_saveAndClose = parts.saveAndClose;
    if (parts.grid) {
        parts.grid->setDataset(lines);
        // A double click takes the same path as the change button, so the empty-list and
        // disabled-button checks in changeLineClick also apply to it.
        on(parts.grid, &DBGridEh::dblClick, this, [this] { changeLineClick(); });
    }
    if (m_addLine) {
        onClick(m_addLine, this, [this] { addLineClick(); });
        // As the default button, "add line" is what Enter clicks in TForm::keyPressEvent when no
        // push button has the focus.
        setDefaultButton(m_addLine);
    }
    if (m_changeLine)
        onClick(m_changeLine, this, [this] { changeLineClick(); });
    if (m_deleteLine)
        onClick(m_deleteLine, this, [this] { deleteLineClick(); });
    if (parts.save)
        onClick(parts.save, this, [this] { saveHeader(); });
    if (m_saveAndClose)
        onClick(m_saveAndClose, this, [this] { saveAndCloseClick(); });
    if (parts.cancel) {
        setCancelButton(parts.cancel);
        // Cancel is both the button Esc clicks and a closer, so Esc and a click both end the
        // screen with mrCancel through Close.
        closeOn(parts.cancel);
    }
}

void DocumentForm::setLineDelete(const QString &question, const QString &statement,
                                 std::function<data::Command *()> carrier)
{
    m_deleteQuestion = question;
    m_deleteStatement = statement;
    m_deleteCarrier = std::move(carrier);
}

void DocumentForm::setTotals(data::Dataset *totals, std::function<void(const data::Dataset &)> show)
{
    m_totals = totals;
    m_showTotals = std::move(show);
}

void DocumentForm::setTotals(data::Dataset *totals, const QString &field, QLabel *label)
{
    setTotals(totals, [field, label](const data::Dataset &t) {
        // The label is emptied when the totals query is closed or has no row.
        label->setText(t.Active() && !t.IsEmpty() ? t.FieldByName(field).DisplayText() : QString());
    });
}

void DocumentForm::setHeaderMessages(const QString &incomplete, const QString &question,
                                     const QString &questionTitle)
{
    m_incomplete = incomplete;
    m_question = question;
    m_questionTitle = questionTitle;
}

void DocumentForm::setLinesEditable(bool on)
{
    // The plain save button is not in this list, so a header can still be saved while its lines
    // are read-only.
    for (QPushButton *b : {m_addLine, m_changeLine, m_deleteLine, m_saveAndClose})
        if (b)
            b->setEnabled(on);
}

void DocumentForm::openLines(const QString &param, const QVariant &id)
{
    // The query is closed first so that the new parameter is used by Open.
    m_lines->Close();
    m_lines->SetParam(param, id);
    m_lines->Open();
}

void DocumentForm::openTotals(const QString &param, const QVariant &id)
{
    if (!m_totals)
        return;
    m_totals->Close();
    m_totals->SetParam(param, id);
    m_totals->Open();
    if (m_showTotals)
        m_showTotals(*m_totals);
}

void DocumentForm::refreshTotals()
{
    if (!m_totals)
        return;
    m_totals->Close();
    // The parameter set by openTotals stays, so this reads the same document's totals again.
    m_totals->Open();
    if (m_showTotals)
        m_showTotals(*m_totals);
}

bool DocumentForm::headerComplete() const
{
    for (const QLineEdit *box : m_required)
        if (box->text().trimmed().isEmpty())
            return false;
    return true;
}

int DocumentForm::showDocument()
{
    if (m_owner)
        m_limits.apply(*m_owner);
    const int result = ShowModal();
    // Both queries are closed whatever result the modal loop returned.
    if (m_lines)
        m_lines->Close();
    if (m_totals)
        m_totals->Close();
    return result;
}

DocumentForm::SaveResult DocumentForm::saveHeader()
{
    // The keep lives for the whole save, so the owner list's cursor is restored on every return,
    // including Nothing and Refused, and on a rethrown exception.
    std::optional<KeepPosition> keep;
    if (m_owner)
        keep.emplace(*m_owner);
    if (!headerChanged())
        return SaveResult::Nothing;
    if (!headerComplete()) {
        MessageBox(m_incomplete, QStringLiteral("Ошибка"), mb::IconError);
        return SaveResult::Refused;
    }
    // An empty question skips the prompt, and any answer other than Yes gives Declined with
    // nothing written.
    if (!m_question.isEmpty()
        && MessageBox(m_question, m_questionTitle, mb::YesNo | mb::IconQuestion) != idYes)
        return SaveResult::Declined;
    writeHeader();
    if (m_owner) {
        // Reopening the owner shows the changed row. If that fails, headerWriteUndone lets the
        // screen forget the write before the exception continues, so the next save writes again.
        try {
            m_owner->Close();
            m_owner->Open();
        } catch (...) {
            headerWriteUndone();
            throw;
        }
    }
    // Lines become editable only after a header write, which is how a new document unlocks its
    // line buttons.
    setLinesEditable(true);
    return SaveResult::Saved;
}

void DocumentForm::saveAndCloseClick()
{
    // What the user typed stays for them to complete when it was refused.
    if (saveHeader() != SaveResult::Refused)
        setModalResult(mrOk);
}

void DocumentForm::addLineClick()
{
    // The line screen's save and the lines and totals read again here are
    // one transaction: a failed reading undoes the line with it.
    data::keepNestedWrites(DataModule6->ADO_DB);
    addLine();
    refreshTotals();
}

void DocumentForm::changeLineClick()
{
    if (!m_lines || !m_lines->Active() || m_lines->IsEmpty())
        return;
    // A disabled change button also blocks the double click that shares this handler.
    if (m_changeLine && !m_changeLine->isEnabled())
        return;
    data::keepNestedWrites(DataModule6->ADO_DB);
    {
        // The braces end the keep before the totals are read, so the cursor is restored right
        // after editLine.
        KeepPosition keep(*m_lines);
        editLine();
    }
    refreshTotals();
}

void DocumentForm::deleteLineClick()
{
    // An empty statement means no line delete was configured, so the step does nothing.
    if (!m_lines || !m_lines->Active() || m_lines->IsEmpty() || m_deleteStatement.isEmpty())
        return;
    {
        KeepPosition keep(*m_lines);
        if (MessageBox(m_deleteQuestion, QStringLiteral("Удаление"), mb::YesNo | mb::IconQuestion) == idYes) {
            // The carrier is asked on each click, and the data module's cmd_all is used when none
            // was given.
            data::Command *cmd = m_deleteCarrier ? m_deleteCarrier() : &DataModule6->cmd_all;
            // The id is appended as text: the statement "delete … where id=" with id " 42 "
            // becomes "delete … where id=42".
            cmd->SetCommandText(m_deleteStatement + m_lines->FieldByName(QStringLiteral("id")).AsString().trimmed());
            cmd->Execute();
            m_lines->Close();
            m_lines->Open();
        }
    }
    // The totals are read again even when the answer was No.
    refreshTotals();
}

} // namespace platform

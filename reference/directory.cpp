/*
 * Shared steps for every directory's list screen and edit screen. DirectoryList keeps the controls
 * and dataset that setupDirectory hands it and wires the grid double-click, the buttons and the
 * search box to the click handlers. Its Tag picks the mode: 0 runs the directory's own add and
 * edit, and any other value makes "Изменить" run the hand-back registered for that tag. pick()
 * prepares the list, opens its dataset and shows it modally, and ControlsRestore puts the controls
 * back afterwards. DirectoryEdit checks the required boxes and builds an insert or an update by
 * Tag. It runs the statement through its carrier, reopens the edited list and closes; FormClose
 * forgets the row taken by takeRow.
 */
#include "reference/directory.h"

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "platform/access.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "platform/dbgrid.h"
#include "platform/lookup.h"
#include "platform/messages.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace reference {

// saveClick calls this when a required box is blank after trimming.
void showFieldsRequired()
{
    platform::MessageBox(QStringLiteral("Все поля должны быть заполнены!"), QStringLiteral("Ошибка"),
                         platform::mb::IconError);
}

// ---------------------------------------------------------------- lists ---

DirectoryList::DirectoryList(QWidget *parent) : TForm(parent) {}

// Any part may be null, and each later handler checks its own pointer before use. Only a
// platform::DBGridEh grid is bound to the dataset and wired. Its double-click runs changeClick, so
// in picker mode a double-click picks just as "Изменить" does.
void DirectoryList::setupDirectory(const Parts &parts, data::Dataset *list)
{
    m_list = list;
    m_grid = parts.grid;
    m_search = parts.search;
    m_add = parts.add;
    m_change = parts.change;
    m_delete = parts.remove;
    m_exit = parts.exit;

    if (auto *grid = qobject_cast<platform::DBGridEh *>(m_grid)) {
        grid->setDataset(list);
        platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { changeClick(); });
    }
    if (m_add)
        platform::onClick(m_add, this, [this] { addClick(); });
    if (m_change)
        platform::onClick(m_change, this, [this] { changeClick(); });
    if (m_delete)
        platform::onClick(m_delete, this, [this] { deleteClick(); });
    if (m_exit) {
        // The exit button is both the cancel button and a plain close. It sets no modal result, so
        // a pick left this way does not return true.
        setCancelButton(m_exit);
        closeOn(m_exit);
    }
    if (m_add)
        setDefaultButton(m_add);
    if (m_search) {
        platform::markSearchBox(m_search);
        // The filter lets eventFilter see the box's key presses before the line edit handles them.
        m_search->installEventFilter(this);
        platform::on(m_search, &QLineEdit::textChanged, this,
                     [this](const QString &text) { searchChange(text); });
    }
}

void DirectoryList::setSearchFilter(const QString &pattern)
{
    m_filterPattern = pattern;
}

void DirectoryList::setDelete(const QString &question, const QString &statement,
                              std::function<data::Command *()> carrier)
{
    m_deleteQuestion = question;
    m_deleteStatement = statement;
    m_deleteCarrier = std::move(carrier);
}

// QMap::insert replaces any handler already set for the same tag.
void DirectoryList::setPickHandler(int tag, std::function<bool()> handler)
{
    m_pickers.insert(tag, std::move(handler));
}

void DirectoryList::setAnyTagPickHandler(std::function<bool()> handler)
{
    m_anyTagPicker = std::move(handler);
}

void DirectoryList::setRegisteredPick(int tag, PickList list, const QString &nameField)
{
    // The lambda copies tag, list and nameField, so the target is looked up each time the pick
    // runs, not when the handler is registered.
    setPickHandler(tag, [this, tag, list, nameField]() -> bool {
        const PickTarget *target = pickTarget(list, tag);
        if (!target)
            return true;    // the caller named no target: nothing to pass
        const data::Dataset &ds = *m_list;
        // The dispatch goes by the variant's alternative. A worker hand-back always closes the
        // list, and any alternative not named above goes to handBackPurchaseDoc.
        return std::visit([&](const auto &t) -> bool {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, IdNameTarget>)
                return handBackIdName(ds, nameField, t);
            else if constexpr (std::is_same_v<T, WorkerTarget>) {
                handBackWorker(ds, t);
                return true;
            } else if constexpr (std::is_same_v<T, ItemTarget>)
                return handBackItem(ds, t);
            else if constexpr (std::is_same_v<T, PlainTarget>)
                return handBackPlain(ds, nameField, t);
            else
                return handBackPurchaseDoc(ds, t);
        }, *target);
    });
}

void DirectoryList::openFromMenu()
{
    // A list that cannot be fetched is not shown (the error has been shown).
    const bool opened = platform::runAction([this] {
        // Tag goes back to 0 first, so a list last used as a picker opens in maintenance mode.
        // Without this, "Изменить" would still dispatch to the old tag's hand-back.
        setTag(0);
        if (m_menuShowsButtons) {
            if (m_add)
                m_add->setVisible(true);
            if (m_delete)
                m_delete->setVisible(true);
        }
        if (m_list)
            m_list->Open();
    });
    // runAction returns false when the action failed. The screen is then not shown, and no second
    // action runs to close the dataset.
    if (!opened)
        return;
    ShowModal();
    platform::runAction([this] {
        if (m_list)
            m_list->Close();
    });
}

// preparePicker changes only what is on screen and the Tag. The dataset is left untouched, and
// opening it is up to pick().
void DirectoryList::preparePicker(int tag, bool keepAdd)
{
    setTag(tag);
    if (m_change) {
        if (!m_pickStyle.changeCaption.isEmpty())
            m_change->setText(m_pickStyle.changeCaption);
        m_change->setVisible(true);
        setDefaultButton(m_change);
    }
    if (m_delete)
        m_delete->setVisible(false);
    if (m_add && !keepAdd)
        m_add->setVisible(false);
    if (m_search) {
        m_search->setVisible(true);
        if (m_pickStyle.clearSearch)
            m_search->clear();
    }
}

namespace {

// The list's controls as a pick found them, put back when the pick ends
// (if the list's pick style asks for it).
class ControlsRestore {
public:
    ControlsRestore(DirectoryList &list, bool active) : m_list(list), m_active(active)
    {
        // isHidden tells whether a widget was hidden on its own, whatever the list window's state.
        // A null widget is stored as false so the indexes still line up with widgets().
        for (QWidget *w : widgets())
            m_visible << (w && !w->isHidden());
        m_caption = list.changeButton() ? list.changeButton()->text() : QString();
        m_default = list.defaultButton();
    }
    ~ControlsRestore()
    {
        // Restoring happens on every way out of pick(), including an exception out of ShowModal,
        // but only when the pick style asks for it.
        if (!m_active)
            return;
        // widgets() is read again here in the same order as in the constructor, so m_visible[i]
        // belongs to ws[i].
        const QList<QWidget *> ws = widgets();
        for (int i = 0; i < ws.size(); ++i)
            if (ws[i])
                ws[i]->setVisible(m_visible[i]);
        if (m_list.changeButton())
            m_list.changeButton()->setText(m_caption);
        m_list.setDefaultButton(m_default);
    }

private:
    QList<QWidget *> widgets() const
    {
        return {m_list.addButton(), m_list.deleteButton(), m_list.searchBox()};
    }
    DirectoryList &m_list;
    bool m_active;
    QList<bool> m_visible;
    QString m_caption;
    QPushButton *m_default = nullptr;
};

} // namespace

bool DirectoryList::pick(int tag, const PickOptions &options)
{
    if (isVisible() && m_standIn) {
        if (DirectoryList *standIn = m_standIn(); standIn && standIn != this)
            return standIn->pick(tag, options);
    }
    // This is built before preparePicker so that it records the controls as they were before the
    // pick changed them.
    ControlsRestore controls(*this, m_pickStyle.restoreControls);
    preparePicker(tag, options.keepAdd);
    if (!m_list)
        return ShowModal() == platform::mrOk;
    // With keepSql, the query is set on the dataset directly and stays after the pick. The Open
    // then comes from the else branch below. For example, keepSql with sql "X" runs Close,
    // SetSQL("X"), then Open.
    if (m_pickStyle.keepSql && !options.sql.isEmpty()) {
        m_list->Close();
        m_list->SetSQL(options.sql);
    }
    platform::DatasetBorrow borrow(*m_list);
    // Without keepSql, a given query goes through the borrow. An empty query just opens the
    // dataset with the query it already has.
    if (!m_pickStyle.keepSql && !options.sql.isEmpty())
        borrow.useSql(options.sql);
    else
        m_list->Open();
    return ShowModal() == platform::mrOk;
}

void DirectoryList::reopenList()
{
    if (!m_list)
        return;
    // The dataset keeps its sort and filter across closing and opening.
    m_list->Close();
    m_list->Open();
    // First puts the cursor on the first row after reopening.
    m_list->First();
}

void DirectoryList::addClick()
{
    // A view-only list (setMaintenance with addOn false) ignores "Добавить".
    if (!m_addOn)
        return;
    addRecord();
}

bool DirectoryList::runPick()
{
    // An exact tag handler wins over the any-tag handler. With neither one, runPick returns false
    // and the list stays open.
    auto it = m_pickers.constFind(Tag());
    if (it != m_pickers.constEnd())
        return it.value()();
    if (m_anyTagPicker)
        return m_anyTagPicker();
    return false;   // a tag no caller uses: the list stays open
}

void DirectoryList::changeClick()
{
    if (!m_list)
        return;
    // The position is kept across both the picker and the edit path. It is restored when
    // changeClick returns.
    platform::KeepPosition keep(*m_list);
    // A picker tag skips the maintenance checks below, so the hand-back runs even on an inactive
    // or empty dataset.
    if (Tag() != 0) {
        if (runPick())
            setModalResult(platform::mrOk);
        return;
    }
    // Changing needs a record: on an empty list there is nothing to change.
    if (!m_changeOn || !m_list->Active() || m_list->IsEmpty())
        return;
    editRecord();
}

void DirectoryList::deleteClick()
{
    if (!m_list || m_deleteStatement.isEmpty())
        return;
    // Nothing to delete on an empty list (the statement would name no row).
    if (!m_list->Active() || m_list->IsEmpty())
        return;
    platform::KeepPosition keep(*m_list);
    const int answer = platform::MessageBox(m_deleteQuestion, QStringLiteral("Удаление"),
                                            platform::mb::YesNo | platform::mb::IconQuestion);
    if (answer == platform::idYes) {
        // With no carrier set, the data module's cmd_all runs the statement. For a statement
        // "delete from t where id=" and an id " 42 ", the command is "delete from t where id=42".
        data::Command *cmd = m_deleteCarrier ? m_deleteCarrier() : &DataModule6->cmd_all;
        cmd->SetCommandText(m_deleteStatement + m_list->FieldByName("id").AsString().trimmed());
        cmd->Execute();
        // After the row is gone the list is fetched again, and the KeepPosition above then
        // restores the cursor.
        reopenList();
    }
}

void DirectoryList::searchChange(const QString &text)
{
    if (!m_list || m_filterPattern.isEmpty())
        return;
    if (text.isEmpty()) {
        searchCleared();
        return;
    }
    QString filter = m_filterPattern;
    // QString::replace swaps every "{t}" in the pattern. likeLiteral makes the typed text literal
    // in the filter.
    filter.replace(QStringLiteral("{t}"), data::Dataset::likeLiteral(text));
    m_list->SetFilter(filter);
    m_list->SetFiltered(true);
}

void DirectoryList::searchCleared()
{
    if (m_list)
        m_list->SetFiltered(false);
}

void DirectoryList::focusSearch()
{
    if (m_search && m_search->isVisible())
        m_search->setFocus();
}

bool DirectoryList::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the search box are handled here. Every other event goes to the base
    // filter.
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
            if (m_list && m_list->Active())
                platform::runAction([this] { m_list->Prior(); });
            // Up and Down are always consumed, even when the dataset is inactive, so the line edit
            // never handles them.
            return true;
        case Qt::Key_Down:
            if (m_list && m_list->Active())
                platform::runAction([this] { m_list->Next(); });
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Delete:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Insert:
            // Caret keys are swallowed only under ConsumeAll. Under ArrowsOnly they reach the line
            // edit as usual.
            return m_keys == SearchKeys::ConsumeAll;
        default:
            break;
        }
    }
    return TForm::eventFilter(watched, event);
}

// ----------------------------------------------------------- edit screens ---

DirectoryEdit::DirectoryEdit(QWidget *parent) : TForm(parent) {}

void DirectoryEdit::setupEdit(const Parts &parts)
{
    if (parts.save) {
        setDefaultButton(parts.save);
        platform::onClick(parts.save, this, [this] { saveClick(); });
    }
    if (parts.cancel) {
        setCancelButton(parts.cancel);
        closeOn(parts.cancel);
    }
}

data::Command *DirectoryEdit::carrier() const
{
    return &DataModule6->cmd_all;
}

void DirectoryEdit::takeRow()
{
    // The id is copied now so that the update names this row, wherever the list's cursor moves
    // later.
    m_rowId = listDataset()->FieldByName(QStringLiteral("id")).AsString().trimmed();
}

QString DirectoryEdit::rowId() const
{
    // The exception takes the place of an update with an empty id.
    if (m_rowId.isEmpty())
        throw data::DbError(QStringLiteral("Не выбрана строка для изменения."));
    return m_rowId;
}

QString DirectoryEdit::currentText(const QString &field) const
{
    return listDataset()->FieldByName(field).AsString().trimmed();
}

QVariant DirectoryEdit::currentValue(const QString &field) const
{
    return listDataset()->FieldByName(field).Value();
}

QString DirectoryEdit::trimmedText(const QLineEdit *box)
{
    return box->text().trimmed();
}

QString DirectoryEdit::sqlText(const QLineEdit *box, bool trim)
{
    return data::quoted(trim ? box->text().trimmed() : box->text());
}

QString DirectoryEdit::keyText(const QComboBox *lookup)
{
    // For a lookup, a key that is invalid, null or blank gives "0". Integer text is used as is, so
    // " 7 " becomes "7". Any other key is read as a double and truncated, so "12.0" becomes 12.
    if (auto *l = qobject_cast<const platform::DBLookupComboboxEh *>(lookup)) {
        const QVariant key = l->KeyValue();
        if (!key.isValid() || key.isNull() || key.toString().trimmed().isEmpty())
            return QStringLiteral("0");
        bool ok = false;
        const qlonglong n = key.toString().trimmed().toLongLong(&ok);
        return ok ? QString::number(n) : QString::number(qlonglong(key.toDouble()));
    }
    // A plain combo gives its index. A null pointer, or no selection (index -1), gives "0".
    return lookup && lookup->currentIndex() >= 0 ? QString::number(lookup->currentIndex())
                                                 : QStringLiteral("0");
}

void DirectoryEdit::addLookup(platform::DBLookupComboboxEh *box, data::Dataset *table, const QString &sql,
                              const QString &listField)
{
    // The table only gets its SQL here. It is fetched by openLookupTables.
    table->SetSQL(sql);
    box->setListSource(table);
    box->setKeyField(QStringLiteral("id"));
    box->setListField(listField);
    addLookupTable(table);
}

void DirectoryEdit::openLookupTables(bool toFirstRow)
{
    for (data::Dataset *t : std::as_const(m_lookupTables)) {
        t->Open();
        if (toFirstRow)
            t->First();
    }
}

void DirectoryEdit::closeLookupTables()
{
    for (data::Dataset *t : std::as_const(m_lookupTables))
        t->Close();
}

bool DirectoryEdit::requiredFilled() const
{
    for (QWidget *w : m_required) {
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            if (edit->text().trimmed().isEmpty())
                return false;
        } else if (auto *lookup = qobject_cast<platform::DBLookupComboboxEh *>(w)) {
            if (lookup->Text().trimmed().isEmpty())
                return false;
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            if (combo->currentText().trimmed().isEmpty())
                return false;
        }
    }
    return true;
}

void DirectoryEdit::saveClick()
{
    if (!requiredFilled()) {
        showFieldsRequired();
        return;
    }
    // checkMore runs only after all required boxes are filled.
    if (!checkMore())
        return;
    const QString sql = isAddMode() ? insertStatement() : updateStatement();
    // An empty statement skips the carrier, but writeMore still runs.
    if (!sql.isEmpty()) {
        data::Command *cmd = carrier();
        cmd->SetCommandText(sql);
        cmd->Execute();
    }
    writeMore();
    // Each step runs before setModalResult, so an exception in any of them leaves the screen open.
    // On success the list is reopened so the saved row shows before the screen closes.
    data::Dataset *list = listDataset();
    list->Close();
    list->Open();
    setModalResult(platform::mrOk);
}

void DirectoryEdit::setColumnBoxes(const QList<QPair<QLineEdit *, QString>> &boxes)
{
    for (const auto &[box, field] : boxes)
        m_limits.add(box, field);
}

void DirectoryEdit::showEvent(QShowEvent *event)
{
    // The column limits are applied on every showing, before the base show handling.
    if (const data::Dataset *list = listDataset())
        m_limits.apply(*list);
    TForm::showEvent(event);
}

void DirectoryEdit::FormClose()
{
    closeLookupTables();
    // The next change takes its row afresh.
    m_rowId.clear();
}

} // namespace reference

#pragma once
// The directory pattern, written once for every reference table.
//
// A directory is a list screen (DirectoryList: grid, search box, "Добавить",
// "Изменить", "Удалить", "Выход") and, for most, an edit screen
// (DirectoryEdit: the table's boxes and lookups, "Записать", "Отмена").
// A list screen also serves other screens as a picker: a caller sets its Tag
// to the caller's form number and "Изменить" hands the current record back
// (see reference/picker.h) instead of opening the edit screen.
//
// A directory screen only describes itself: its controls (setupDirectory /
// setupEdit), its search filter, its delete question and statement, its
// insert and update statements, what its add and change copy into the edit
// screen, and the picker tags it answers. The steps themselves live here:
//
//   search   the search box's text filters the rows already fetched (the
//            dataset's client-side filter; nothing is sent to the database).
//            The typed text is matched literally (quotes, %, _ find
//            themselves) and without regard to letter case.
//   keys     up/down in the search box move the list's cursor; on most
//            lists caret keys are swallowed too (SearchKeys::ConsumeAll).
//   add      addRecord() of the directory.
//   change   remembers the position; picker tags dispatch to their
//            hand-back; Tag 0 runs editRecord(); the position is restored.
//   delete   question (Yes/No, "Удаление"), fixed statement + id through the
//            directory's carrier, reopen, position restored.
//   save     required boxes, then insert (add mode) or update of the row
//            the screen was opened on, execute, reopen the list, close the
//            edit screen. A save that fails leaves the screen open, in its
//            mode, with what was typed.
// Every handler runs as one database action (platform/action.h): a
// statement the database refuses shows its message, rolls the action back
// and leaves the screen as it was.

#include "platform/form.h"
#include "platform/inputs.h"
#include "reference/picker.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>

class QLineEdit;
class QPushButton;
class QAbstractItemView;
class QComboBox;
class QCheckBox;

namespace data {
class Dataset;
class Command;
}
namespace platform {
class DBLookupComboboxEh;
}

namespace reference {

// What a key press in the search box does besides moving the cursor.
enum class SearchKeys {
    ConsumeAll,   // caret keys (left, right, Home, End, Delete ...) are swallowed;
                  // typed characters and Backspace still edit the box
    ArrowsOnly,   // only up and down are taken; the box works as usual
};

// --- list screens -----------------------------------------------------------

// What a caller may ask of one pick.
struct PickOptions {
    QString sql;            // the list's query text for this pick (empty: as it is)
    bool keepAdd = false;   // "Добавить" stays (a worker may be added while picking)
};

// How a list behaves as a picker, set once by the list.
struct PickStyle {
    QString changeCaption = QStringLiteral("Выбрать");   // empty: the caption stays
    bool clearSearch = true;       // the search box is emptied before showing
    bool restoreControls = false;  // buttons, caption, default button and search
                                   // box are put back after the pick
    bool keepSql = false;          // a pick's query text stays for the next showing
};

class DirectoryList : public platform::TForm {
    Q_OBJECT
public:
    explicit DirectoryList(QWidget *parent = nullptr);

    // What the main menu does for this directory: Tag 0, the list dataset
    // opened, "Добавить"/"Удалить" shown where the menu shows them, the screen
    // shown modally, the dataset closed afterwards.
    virtual void openFromMenu();

    // The list as the picker of the screen numbered `tag`, in one call: the
    // list prepared (preparePicker), its dataset opened (with options.sql,
    // if given), the screen shown modally, and afterwards the dataset, its
    // query text and the list's controls put back as the list's pick style
    // says, on every way out. The registered target of the tag
    // (reference/picker.h) has received the choice when this returns true.
    bool pick(int tag, const PickOptions &options = {});

    // The preparation `pick` makes: Tag := tag, "Изменить" captioned as the
    // pick style says ("Выбрать"), visible and default, "Удалить" hidden
    // ("Добавить" too unless keepAdd), the search box shown and, unless the
    // style keeps it, cleared.
    void preparePicker(int tag, bool keepAdd = false);

    data::Dataset *listDataset() const { return m_list; }
    QLineEdit *searchBox() const { return m_search; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *changeButton() const { return m_change; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *exitButton() const { return m_exit; }

    // The steps, as the buttons run them (inside one action each).
    void addClick();
    void changeClick();
    void deleteClick();
    void searchChange(const QString &text);
    // Closes and opens the list dataset again: all rows fetched anew, the
    // filter applied again, the sort kept, the cursor on the first row.
    void reopenList();

protected:
    struct Parts {
        QAbstractItemView *grid = nullptr;
        QLineEdit *search = nullptr;
        QPushButton *add = nullptr;
        QPushButton *change = nullptr;
        QPushButton *remove = nullptr;
        QPushButton *exit = nullptr;
    };
    // Binds the controls and the list dataset and connects the handlers.
    // "Добавить" becomes the default button and "Выход" the cancel button.
    void setupDirectory(const Parts &parts, data::Dataset *list);

    // The filter for a typed text t: "{t}" in pattern stands for t, made
    // literal. An empty pattern: the search box has no handler.
    void setSearchFilter(const QString &pattern);
    void setSearchKeys(SearchKeys keys) { m_keys = keys; }
    // The delete question and the fixed part of the delete statement (the id
    // follows). carrier empty: the data module's cmd_all. An empty
    // statement: "Удалить" does nothing.
    void setDelete(const QString &question, const QString &statement,
                   std::function<data::Command *()> carrier = {});
    // Whether the main menu shows "Добавить" and "Удалить" before opening.
    void setMenuShowsButtons(bool on) { m_menuShowsButtons = on; }
    // Whether "Изменить"/"Добавить" are active at all in maintenance (view-only
    // lists answer neither).
    void setMaintenance(bool addOn, bool changeOn) { m_addOn = addOn; m_changeOn = changeOn; }

    // Picker table: the hand-back for a tag. The handler returns whether the
    // list closes. A tag without a handler: "Изменить" does nothing.
    void setPickHandler(int tag, std::function<bool()> handler);
    // For lists that treat every tag but 0 alike.
    void setAnyTagPickHandler(std::function<bool()> handler);
    // How this list behaves as a picker, set once by the list.
    void setPickStyle(const PickStyle &style) { m_pickStyle = style; }
    // A screen is never shown twice at once: a pick asked of this list while
    // it is shown (further down the chain of open screens) goes to the list
    // the function returns instead.
    void setStandIn(std::function<DirectoryList *()> standIn) { m_standIn = std::move(standIn); }

    // A standard hand-back: the target registered by the caller for the tag
    // (reference/picker.h) receives the current record. nameField names the
    // record's name column for IdName/Plain targets.
    void setRegisteredPick(int tag, PickList list, const QString &nameField);

    // The directory's own add and change (maintenance mode). The base opens
    // nothing.
    virtual void addRecord() {}
    virtual void editRecord() {}

    // Puts the focus into the search box when it is visible.
    void focusSearch();

    // The search box was emptied: by default the filter is switched off and
    // every fetched row shows again. A list with its own rule overrides this.
    virtual void searchCleared();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool runPick();

    data::Dataset *m_list = nullptr;
    QAbstractItemView *m_grid = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_change = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_exit = nullptr;
    QString m_filterPattern;
    SearchKeys m_keys = SearchKeys::ConsumeAll;
    QString m_deleteQuestion;
    QString m_deleteStatement;
    std::function<data::Command *()> m_deleteCarrier;
    bool m_menuShowsButtons = false;
    bool m_addOn = true;
    bool m_changeOn = true;
    PickStyle m_pickStyle;
    std::function<DirectoryList *()> m_standIn;
    QMap<int, std::function<bool()>> m_pickers;
    std::function<bool()> m_anyTagPicker;
};

// --- edit screens -----------------------------------------------------------

class DirectoryEdit : public platform::TForm {
    Q_OBJECT
public:
    explicit DirectoryEdit(QWidget *parent = nullptr);

    // "Записать": required boxes, statement, execute, reopen, close.
    void saveClick();

    // The lookup tables behind the screen's lookup lists.
    void openLookupTables(bool toFirstRow = true);
    void closeLookupTables();

protected:
    struct Parts {
        QPushButton *save = nullptr;
        QPushButton *cancel = nullptr;
    };
    // "Записать" becomes the default button, "Отмена" the cancel button.
    void setupEdit(const Parts &parts);

    // Boxes that must not be empty after trimming: line edits by their text,
    // lookups and combo boxes by the text they display.
    void setRequired(const QList<QWidget *> &boxes) { m_required = boxes; }
    // Boxes stored in a column of the list: each takes no more characters
    // than its column holds (platform::ColumnLimits, applied on showing).
    void setColumnBoxes(const QList<QPair<QLineEdit *, QString>> &boxes);
    void addLookupTable(data::Dataset *table) { m_lookupTables << table; }
    // A lookup list of the screen: its table reads sql, the box is keyed by
    // "id" and shows listField; the table opens and closes with the screen's
    // other lookup tables.
    void addLookup(platform::DBLookupComboboxEh *box, data::Dataset *table, const QString &sql,
                   const QString &listField = QStringLiteral("s_caption"));

    // Add mode: Tag 1 on every edit screen but the role screen.
    virtual bool isAddMode() const { return Tag() == 1; }
    virtual QString insertStatement() = 0;
    virtual QString updateStatement() = 0;
    // The list this screen edits: change mode copies its current record in,
    // and a save reopens it.
    virtual data::Dataset *listDataset() const = 0;
    // The carrier of the statements; the data module's cmd_all by default.
    virtual data::Command *carrier() const;
    // Extra checks after the required boxes; false keeps the screen open.
    virtual bool checkMore() { return true; }
    // What the same save writes after its statement, in the same action
    // (nothing by default). A screen whose save is all here returns an
    // empty statement.
    virtual void writeMore() {}

    // Change mode: the list's current record becomes the row this screen
    // edits, until the screen closes. The update names that row, wherever
    // the list's cursor goes meanwhile (a failed save reads the list again
    // and puts the cursor back by position, other workstations add rows).
    void takeRow();
    // The edited row's id as statement text; a change without one is
    // refused rather than sent with no row.
    QString rowId() const;
    // A column of the list's current record as text, trimmed (what change
    // copies into a box).
    QString currentText(const QString &field) const;
    // A column of the list's current record as its value (a lookup's key).
    QVariant currentValue(const QString &field) const;

    // Helpers for statements.
    static QString trimmedText(const QLineEdit *box);
    // 'text' with quotes doubled, trimmed or as typed.
    static QString sqlText(const QLineEdit *box, bool trim = true);
    // A lookup's key as text: "0" when no choice was made.
    static QString keyText(const QComboBox *lookup);

    void FormClose() override;
    void showEvent(QShowEvent *event) override;

private:
    bool requiredFilled() const;

    platform::ColumnLimits m_limits;
    QList<QWidget *> m_required;
    QList<data::Dataset *> m_lookupTables;
    QString m_rowId;
};

// The common refusal for missing input.
void showFieldsRequired();

} // namespace reference

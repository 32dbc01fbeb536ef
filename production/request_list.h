#pragma once
// Production requests: the list "Заявки в производство (41)" (Form41), from
// the main menu "Маркетинг" → "Заявки в производство"; also the request
// picker of the shipment request screen (Tag 68).

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_request_list.h"

#include <functional>

class TForm41 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm41(QWidget *parent = nullptr);

    Ui::TForm41 ui;

    // What the shipment request screen does with the chosen request when it
    // uses this list as a picker (Tag 68); set by that screen.
    std::function<void(const data::Dataset &request)> PickRequest;

    // Main menu: maintenance mode, the list sorted newest first.
    void openFromMenu();
    // The shipment request screen's request picker (Tag 68): "Добавить"
    // reads "Выбрать" and hands the current request to take, "Изменить" and
    // "Удалить" are hidden; all put back afterwards. True when picked.
    bool pickForShipment(const std::function<void(const data::Dataset &request)> &take);

    void Button1Click();    // "Добавить"
    void Button2Click();    // "Изменить"
    void Button3Click();    // "Удалить"
    // Double click or the row's "…": the request's specification.
    void openSpecification();
};

extern TForm41 *Form41;

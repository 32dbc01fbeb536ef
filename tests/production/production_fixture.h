#pragma once
// What the production screen tests share: pressing a button by caption,
// acting inside the next modal screen, and checking that every queued
// window and answer was used.

#include "platform/testing.h"

#include <QAbstractButton>
#include <QDialog>
#include <QtTest>
#include <functional>

namespace productiontest {

inline void press(QWidget *root, const QString &caption)
{
    QAbstractButton *b = platform::findButton(root, caption);
    QVERIFY2(b, qPrintable(caption));
    platform::click(b);
}

// The next modal screen runs body and is closed if still open afterwards.
inline void next(const std::function<void(QDialog *)> &body)
{
    platform::Seams::onNextModal([body](QDialog *d) {
        body(d);
        if (d->isVisible())
            d->reject();
    });
}

// No unexpected window or question, and nothing queued left unused.
inline void checkSeams()
{
    using platform::Seams;
    QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
    QCOMPARE(Seams::pendingModals(), 0);
    QCOMPARE(Seams::pendingAnswers(), 0);
}

} // namespace productiontest

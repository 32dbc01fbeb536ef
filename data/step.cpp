#include "data/step.h"

#include "data/sqltext.h"

#include <cfenv>
#include <cmath>
#include <utility>

namespace data {

QString StepDb::dec(const QString &number) const
{
    return normalizeDecimal(number);
}

QString StepDb::dec(double number) const { return dec(QString::number(number, 'g', 15)); }

Refusal::Refusal(QString text, QString title, int flags)
    : m_text(std::move(text)), m_title(std::move(title)), m_flags(flags), m_utf8(m_text.toStdString())
{
}

void refuse(const QString &text, const QString &title, int flags)
{
    throw Refusal(text, title, flags);
}

double roundHalfEven(double value, int places)
{
    const double scale = std::pow(10.0, places);
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value * scale) / scale;
    std::fesetround(saved);
    return r;
}

bool isShort(double need, double there) { return roundHalfEven(need - there, 4) > 0; }

} // namespace data

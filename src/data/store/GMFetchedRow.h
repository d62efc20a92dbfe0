#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QUtf8StringView>
#include <QVariant>
#include <optional>
#include <vector>

// One row of a dictionary fetch as a visitor reads it: its values by their place among the
// properties to fetch, good for that call only. A store that can reads each value from its
// statement when asked, so a text that is written out is never made a QString nor a QVariant.
class GMFetchedRow
{
public:
    virtual ~GMFetchedRow() = default;
    // As visitFetchedValues gives it: an invalid value for none.
    virtual QVariant value(qsizetype place) const = 0;
    // A text attribute's UTF-8 bytes, as its value would give them (invalid sequences replaced);
    // a null view for none or for a value that is not a text.
    virtual QUtf8StringView text(qsizetype place) const = 0;
    // A whole-number or yes/no attribute's value, or the row number of a saved object (the row's
    // own "objectID", or a to-one's destination); none for none, a temporary object or another
    // kind of value.
    virtual std::optional<qint64> integer(qsizetype place) const = 0;
    // A floating-point attribute's value as a double, as value() would give it; none for none
    // or another kind of value.
    virtual std::optional<double> real(qsizetype place) const = 0;
    // A date attribute's value, as value() would give it; an invalid date for none or another
    // kind of value.
    virtual QDateTime date(qsizetype place) const = 0;
};

// A row already read into values (a store that makes its rows, or the unsaved changes).
class GMFetchedValuesRow : public GMFetchedRow
{
public:
    explicit GMFetchedValuesRow(qsizetype count)
        : m_values(size_t(std::max<qsizetype>(count, 1))), m_texts(m_values.size())
    {}
    QVariant &operator[](qsizetype place) { return m_values[size_t(place)]; }
    const QVariant *data() const { return m_values.data(); }

    QVariant value(qsizetype place) const override { return m_values[size_t(place)]; }
    QUtf8StringView text(qsizetype place) const override;
    std::optional<qint64> integer(qsizetype place) const override;
    std::optional<double> real(qsizetype place) const override;
    QDateTime date(qsizetype place) const override;

private:
    std::vector<QVariant> m_values;
    // The bytes of the texts asked for, made at each asking.
    mutable std::vector<QByteArray> m_texts;
};

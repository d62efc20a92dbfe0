#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// The options of one CSV import window; the window's fields edit them.
class ImportConfiguration : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        quint64 stringEncoding READ stringEncoding WRITE setStringEncoding NOTIFY stringEncodingChanged)
    Q_PROPERTY(QString seperatorChar READ seperatorChar WRITE setSeperatorChar NOTIFY seperatorCharChanged)
    Q_PROPERTY(quint64 startRow READ startRow WRITE setStartRow NOTIFY startRowChanged)
    Q_PROPERTY(quint64 startColumn READ startColumn WRITE setStartColumn NOTIFY startColumnChanged)

public:
    using QObject::QObject;

    quint64 stringEncoding() const { return m_stringEncoding; }
    void setStringEncoding(quint64 value);
    QString seperatorChar() const { return m_seperatorChar; }
    void setSeperatorChar(const QString &value);
    // Counted from 1.
    quint64 startRow() const { return m_startRow; }
    void setStartRow(quint64 value);
    quint64 startColumn() const { return m_startColumn; }
    void setStartColumn(quint64 value);
    // Preview column identifier to 0-based data column, set on Import.
    QVariantMap columnMapping() const { return m_columnMapping; }
    void setColumnMapping(const QVariantMap &value) { m_columnMapping = value; }

    // A cleared start row or start column field stands for 1.
    void setNilValueForKey(const QString &key);
    // -1 when the identifier has no entry.
    qint64 columnIndexForIdentifier(const QString &identifier) const;

signals:
    void stringEncodingChanged();
    void seperatorCharChanged(const QString &value);
    void startRowChanged();
    void startColumnChanged();

private:
    quint64 m_stringEncoding = 4;
    QString m_seperatorChar = QStringLiteral(";");
    quint64 m_startRow = 1;
    quint64 m_startColumn = 1;
    QVariantMap m_columnMapping;
};

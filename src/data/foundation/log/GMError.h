#pragma once

#include <QString>
#include <QVariantMap>

// An error as the designed operations report it: a domain, a small code, a description
// and optional details. Handed back through a `GMError *error = nullptr` out-parameter.
class GMError
{
public:
    GMError() = default;
    GMError(const QString &domain, int code, const QString &description = {},
            const QVariantMap &userInfo = {});

    bool isValid() const { return !m_domain.isEmpty(); }
    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    QVariantMap userInfo() const { return m_userInfo; }
    QString localizedDescription() const;
    QString localizedFailureReason() const;
    // Errors that this one gathers (the "NSDetailedErrors" key of the user info).
    QList<GMError> detailedErrors() const;
    QString description() const;

    bool operator==(const GMError &other) const;

    // Stores the error into an out-parameter when the caller passed one.
    static void set(GMError *out, const QString &domain, int code, const QString &description = {},
                    const QVariantMap &userInfo = {});
    static void set(GMError *out, const GMError &error);

    static const QString DescriptionKey;     // "NSLocalizedDescription"
    static const QString FailureReasonKey;   // "NSLocalizedFailureReason"
    static const QString DetailedErrorsKey;  // "NSDetailedErrors"
    static const QString UnderlyingErrorKey; // "NSUnderlyingError"

private:
    QString m_domain;
    int m_code = 0;
    QVariantMap m_userInfo;
};

Q_DECLARE_METATYPE(GMError)

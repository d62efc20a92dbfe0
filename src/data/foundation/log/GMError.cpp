/*
 * Builds and reads error values whose texts and nested errors live in one string-keyed map beside
 * the domain and code. The readable text falls back in steps, from the description to the failure
 * reason to a generated sentence. The set overloads write through an optional pointer and do
 * nothing when it is null.
 */
#include "foundation/log/GMError.h"

const QString GMError::DescriptionKey = QStringLiteral("NSLocalizedDescription");
const QString GMError::FailureReasonKey = QStringLiteral("NSLocalizedFailureReason");
const QString GMError::DetailedErrorsKey = QStringLiteral("NSDetailedErrors");
const QString GMError::UnderlyingErrorKey = QStringLiteral("NSUnderlyingError");

GMError::GMError(const QString &domain, int code, const QString &description, const QVariantMap &userInfo)
    : m_domain(domain), m_code(code), m_userInfo(userInfo)
{
    // A description given here replaces one already in userInfo; an empty one leaves that entry
    // alone.
    if (!description.isEmpty())
        m_userInfo.insert(DescriptionKey, description);
}

QString GMError::localizedDescription() const
{
    const QString description = m_userInfo.value(DescriptionKey).toString();
    if (!description.isEmpty())
        return description;
    const QString reason = localizedFailureReason();
    if (!reason.isEmpty())
        return reason;
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

QString GMError::localizedFailureReason() const
{
    return m_userInfo.value(FailureReasonKey).toString();
}

QList<GMError> GMError::detailedErrors() const
{
    QList<GMError> errors;
    // A missing key gives an empty list, and entries that do not hold a GMError are skipped.
    for (const QVariant &value : m_userInfo.value(DetailedErrorsKey).toList()) {
        if (value.canConvert<GMError>())
            errors.append(value.value<GMError>());
    }
    return errors;
}

QString GMError::description() const
{
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
        .arg(m_domain)
        .arg(m_code)
        .arg(localizedDescription());
}

// Since the user info counts, two errors with the same domain and code but different descriptions
// are unequal.
bool GMError::operator==(const GMError &other) const
{
    return m_domain == other.m_domain && m_code == other.m_code && m_userInfo == other.m_userInfo;
}

void GMError::set(GMError *out, const QString &domain, int code, const QString &description,
                  const QVariantMap &userInfo)
{
    if (out)
        *out = GMError(domain, code, description, userInfo);
}

void GMError::set(GMError *out, const GMError &error)
{
    if (out)
        *out = error;
}

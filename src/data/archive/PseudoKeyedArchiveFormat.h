#pragma once

#include <QByteArray>

// The sequential archive's layout, shared by its reader and its writer.
namespace PseudoKeyedArchiveFormat {

inline const QByteArray kMagic("GMSQ\x01", 5);

// Type codes of the stored values, as the sequential coders name C types.
inline constexpr char kBool = 'c';
inline constexpr char kInt = 'i';
inline constexpr char kFloat = 'f';
inline constexpr char kDouble = 'd';
inline constexpr char kObject = '@';
inline constexpr char kBytes = '+';
inline constexpr char kPoint = 'P';
inline constexpr char kSize = 'S';
inline constexpr char kRect = 'R';

// Kinds of object inside an object record.
inline constexpr char kNil = 'N';
inline constexpr char kText = 'T';
inline constexpr char kData = 'D';
inline constexpr char kBoolean = 'B';
inline constexpr char kInteger = 'q';
inline constexpr char kReal = 'r';
inline constexpr char kList = 'L';
inline constexpr char kMap = 'M';

} // namespace PseudoKeyedArchiveFormat

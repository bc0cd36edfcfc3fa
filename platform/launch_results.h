#pragma once
// The Windows shell's result codes, which both systems' launchers give.
namespace platform {

inline constexpr int kLaunched = 33;
inline constexpr int kNoAssociation = 31;
inline constexpr int kFileNotFound = 2;
inline constexpr int kGenericError = 1;
inline constexpr int kAccessDenied = 5;
inline constexpr int kNoMemory = 8;
inline constexpr int kInvalidProgram = 11;

}  // namespace platform

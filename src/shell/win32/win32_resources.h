#pragma once
// Identifiers of the launcher executable's own resources (launcher.rc).

#define KORVELIN_APPLICATION_ICON 1

#ifdef __cplusplus
namespace korvelin::shell {
inline constexpr int kApplicationIcon = KORVELIN_APPLICATION_ICON;
}  // namespace korvelin::shell
#endif

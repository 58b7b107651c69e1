#pragma once

namespace velmora {

inline constexpr const char* kAboutCaption = "About Velmora";
inline constexpr const char* kVersionText = "Version 2012-10-10";
inline constexpr const char* kGotoWebText = "Latest version is always available at:";
// Where the project's home page will live; a reserved documentation domain
// until the project has a public home, so a click never lands on a stranger's site.
inline constexpr const char* kAuthorUrl = "https://velmora.example/";

// The About window centres its controls horizontally: (client width - control
// width) / 2, truncated toward zero.
[[nodiscard]] constexpr int CentredLeft(int clientWidth, int controlWidth)
{
    return (clientWidth - controlWidth) / 2;
}

}  // namespace velmora

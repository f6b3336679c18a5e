// AssetPacks: the packs the browser version fetches after it has started with the main menu's
// pictures and sounds: level select's ("menus", first) and the levels' with the music ("levels").
// A screen that leads into one waits for it while it is still on its way (engine::Assets::
// arriving); on the desktop every pack is there from the start. Which file is in which pack:
// platform/web/assets-page.txt and assets-menus.txt (tools/web_pack.py).
#pragma once

inline constexpr const char* kMenusPack = "menus";
inline constexpr const char* kLevelsPack = "levels";

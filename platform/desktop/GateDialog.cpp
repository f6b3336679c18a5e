// The grown-ups' gate in an SDL message box (see GateDialog.h).
#include "platform/desktop/GateDialog.h"

#include "engine/base/Log.h"

#include <SDL.h>

#include <string>

namespace engine {

// Shows the sum as a modal SDL message box whose three answer buttons carry their index in choices
// as button id, so SDL's result is returned unchanged. With a = 3, b = 4 and choices 6, 7, 9, the
// text is "3 + 4 = ?" and pressing 7 returns 1.
int askInGateDialog(SDL_Window* window, const GateQuestion& question) {
    const std::string sum =
        std::to_string(question.a) + " + " + std::to_string(question.b) + " = ?";
    // The buttons hold only pointers into these strings, so they must live until
    // SDL_ShowMessageBox returns.
    const std::string answers[3] = {std::to_string(question.choices[0]),
                                    std::to_string(question.choices[1]),
                                    std::to_string(question.choices[2])};
    const SDL_MessageBoxButtonData buttons[] = {
        {0, 0, answers[0].c_str()},
        {0, 1, answers[1].c_str()},
        {0, 2, answers[2].c_str()},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, -1, "\xc3\x97"}, // the multiplication sign: close
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = window;
    box.title = "For grown-ups";
    box.message = sum.c_str();
    box.numbuttons = SDL_arraysize(buttons);
    box.buttons = buttons;
    int picked = -1;
    if (SDL_ShowMessageBox(&box, &picked) != 0) {
        log(LogPriority::Warn, "host", "cannot show the grown-ups' gate (%s)", SDL_GetError());
        return -1;
    }
    return picked;
}

} // namespace engine

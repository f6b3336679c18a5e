// Application: remembers the one instance so that the platform can reach it.
#include "engine/director/Application.h"

namespace engine {
namespace {

Application* gInstance = nullptr;

} // namespace

Application::Application() {
    gInstance = this;
}

Application::~Application() {
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

Application* Application::instance() {
    return gInstance;
}

} // namespace engine

// Linked into every test program: a failed ENGINE_ASSERT aborts the test run in every build, not
// only in debug builds as the product's default handler does.
#include "engine/base/Assert.h"

namespace {

const bool installed = (engine::setAssertHandler(&engine::fatalAssertHandler), true);

} // namespace

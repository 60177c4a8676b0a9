/*
 * Checks how a run under run_ending_on_skin_errors ends: a skin exception that escapes must stop
 * the process and leave its text in the log, while a normal return passes its value through. The
 * fatal cases run in a child process so that the test itself survives them.
 */
#include "engine_fixture.h"
#include "skin/skin_fatal.h"
#include "support/child_process.h"

namespace {

class SkinFatal : public EngineTest { };

TEST_F(SkinFatal, AnEscapingSkinExceptionEndsTheProgramWithItsText)
{
    struct Case {
        const char* what;
        std::function<void()> raise;
        const char* line;
    };
    const Case cases[] = {
        { "missing node", [] { throw NodeNotFoundInSkin { u"FormMain" }; },
            "Gluck: NodeNotFoundInSkin: FormMain @ WinMain\n" },
        { "missing id",
            [] {
                throw NodeNotFound { u"FormChat", u"btnSend" };
            },
            "Gluck: NodeNotFound: FormChat/btnSend @ WinMain\n" },
        { "unknown type",
            [] {
                // No kind called "slider" is registered, so creation throws before an element
                // exists.
                Element root(nullptr);
                ElementRegistry::create_element(u"slider", &root);
            },
            "Gluck: NodeNotRegistered: slider @ WinMain\n" },
        { "second registration", [] { register_skin_kinds(); }, "Gluck: NodeAlreadyRegistered: node @ WinMain\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineLog log(m_device);
        ChildResult result = run_in_child([&] {
            run_ending_on_skin_errors(u"WinMain", c.raise);
            // Reached only when the wrapped call returns, so the nonzero status expected below
            // shows that it did not.
            return 0;
        });
        EXPECT_TRUE(result.exited);
        EXPECT_NE(result.status, 0);
        // The log is read here after the child has ended, so the line must have been written out
        // before that.
        EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
    }
}

TEST_F(SkinFatal, WithoutAnExceptionTheResultComesBack)
{
    EXPECT_EQ(run_ending_on_skin_errors(u"WinMain", [] { return 42; }), 42);
}

}

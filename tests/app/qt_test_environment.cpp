#include <memory>

#include <QApplication>

#include <gtest/gtest.h>

namespace {

class QtTestEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { m_application = std::make_unique<QApplication>(m_argc, m_argv); }
    void TearDown() override { m_application.reset(); }

private:
    int m_argc = 1;
    char m_name[18] = "lumetta_tests_app";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_application;
};

// gtest owns the environment and runs it around all tests.
[[maybe_unused]] const ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

} // namespace

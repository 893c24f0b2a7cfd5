#include "ssh/local_shell_input.h"

#include "ssh/local_shell.h"

namespace vantrel::ssh {

namespace {

class CellWorkingDirectory final : public WorkingDirectory {
public:
    explicit CellWorkingDirectory(SharedTextCell cell) : m_cell(std::move(cell)) { }
    void replace(std::string directory) override { m_cell->set(std::move(directory)); }
    void set_if_absent(std::string directory) override { m_cell->set_if_absent(std::move(directory)); }

private:
    SharedTextCell m_cell;
};

// Dropping it drops the shell, which ends it.
class LocalShellInput final : public ShellInput {
public:
    explicit LocalShellInput(std::unique_ptr<LocalShell> shell) : m_shell(std::move(shell)) { }

    void send(ShellMsg message) override
    {
        if (auto* data = std::get_if<ShellData>(&message))
            m_shell->write(std::move(data->bytes));
        else if (auto* resize = std::get_if<ShellResize>(&message))
            m_shell->resize(resize->columns, resize->rows);
        else
            m_shell->close();
    }

private:
    std::unique_ptr<LocalShell> m_shell;
};

}

Result<std::unique_ptr<ShellInput>> start_local_shell(LocalShellStart start)
{
    LocalShellOptions options;
    options.shell_path = std::move(start.shell_path);
    options.terminal_type = start.terminal.terminal_type;
    options.columns = start.terminal.columns;
    options.rows = start.terminal.rows;
    for (auto& variable : start.environment) {
        if (valid_env_key(variable.key))
            options.environment.emplace_back(std::move(variable.key), std::move(variable.value));
    }
    TRY(auto shell, LocalShell::spawn(std::move(options), std::move(start.output), std::make_shared<CellWorkingDirectory>(std::move(start.cwd))));
    return std::unique_ptr<ShellInput>(std::make_unique<LocalShellInput>(std::move(shell)));
}

}

#pragma once

#include <QString>

namespace tsvo {

// What every feature module (built-in façade or plug-in) has.
class Module {
public:
    virtual ~Module();
    virtual QString module_id() const = 0;
    virtual QString display_name() const = 0;
};

// The identity fields a built-in façade carries; never changed after construction.
class ModuleBase : public Module {
public:
    ModuleBase(QString module_id, QString display_name)
        : module_id_(std::move(module_id)), display_name_(std::move(display_name))
    {
    }
    QString module_id() const override { return module_id_; }
    QString display_name() const override { return display_name_; }

private:
    QString module_id_;
    QString display_name_;
};

} // namespace tsvo

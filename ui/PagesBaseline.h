#pragma once

#include "settings/FieldAccess.h"

#include <QString>
#include <map>

namespace torvane {

// What the pages held when they last matched a file or the controller: a profile loaded
// or saved, a block read or written. Exit asks before pages that differ from it are lost.
class PagesBaseline
{
public:
    explicit PagesBaseline(const FieldAccess &fields) : m_fields(fields) {}

    void takeAll();
    // One block ('R', 'S', 'T') matches the controller now.
    void take(char letter);
    // Some page holds a change neither saved nor written.
    bool changed() const;

private:
    QString shown(FieldId id) const;

    const FieldAccess &m_fields;
    std::map<FieldId, QString> m_taken;
};

} // namespace torvane

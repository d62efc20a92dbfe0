#pragma once

#include "foundation/threads/KZOperation.h"

// The base of jobs that start asynchronous work in start() and finish from its callbacks.
class KZConcurrentOperation : public KZOperation
{
    Q_OBJECT

public:
    using KZOperation::KZOperation;
    bool isConcurrent() const override { return true; }
};

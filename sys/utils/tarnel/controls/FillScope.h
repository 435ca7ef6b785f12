// A control that can take many inserts as one batch: sorted inserts append, and the order is
// restored once when the batch ends, so filling n items costs n log n, not n squared.
#pragma once

namespace tarnel {

class Batchable {
public:
    virtual ~Batchable() = default;

protected:
    friend class FillScope;
    virtual void beginFill() = 0;
    virtual void endFill() = 0;
};

// One batch, for as long as the scope lasts. Scopes nest; the outermost one ends the batch.
class FillScope {
public:
    explicit FillScope(Batchable& control) : control_(control) { control_.beginFill(); }
    ~FillScope() { control_.endFill(); }
    FillScope(const FillScope&) = delete;
    FillScope& operator=(const FillScope&) = delete;

private:
    Batchable& control_;
};

} // namespace tarnel

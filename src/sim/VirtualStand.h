// What the virtual camera needs of a virtual stand: where its two axes stand now. The stepper
// controller of the classic stand and the G-code board both are one.
#pragma once

class CVirtualStand {
public:
    virtual ~CVirtualStand() = default;
    // Lets the stand carry out what arrived on its line (a stand with a thread of its own does
    // that by itself); the number of commands carried out.
    virtual int Poll() = 0;
    // mm: ROC counted from the mirror's vertex; knife transverse, positive towards brighter.
    virtual double RocPosition() const = 0;
    virtual double KnifePosition() const = 0;
};

// A stand that carries out the moves the program asks of the user's hand: the virtual stand,
// whose axes no hand can turn. On a real stand there is none; the user moves the axes.
#pragma once

class CStandHand {
public:
    virtual ~CStandHand() = default;
    // Moves as the user confirmed them, in mm as the controller counts them.
    virtual void MoveRocByHand(double mm) = 0;
    virtual void MoveKnifeByHand(double mm) = 0;
};

/*
 * Maps each kind of port failure to one ending of the program, with a fatal error for a kind
 * outside the enum.
 */
#include "link/port_failure.h"

namespace velna {

void endProgramOn(ProgramEnd& end, const PortFailure& failure) {
  switch (failure.kind) {
    case PortFailure::Kind::Device: end.fatalError(failure.error, failure.text);
    case PortFailure::Kind::TimedOut: end.giveUp(failure.text);
    case PortFailure::Kind::Stopped: end.honourStop();
  }
  end.fatalError(failure.error, failure.text);
}

}  // namespace velna

// Faults the file layer can be told to inject, for scripted runs of the organiser.
#pragma once

// While on, every write fails as a full disk.
void SetDiskFullFault(bool on);

#pragma once
// Which way a file goes. One type for the engine's loops, the status display,
// the transfer log and the commands that start a transfer.

enum class TransferDirection { None, Send, Receive };

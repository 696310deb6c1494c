#!/usr/bin/python3
"""A Tk entry that prints each line it receives (ended by Enter) to standard output."""
import tkinter


def main():
    root = tkinter.Tk()
    root.title("receiver tk")
    root.geometry("400x60+400+100")
    entry = tkinter.Entry(root, width=60)
    entry.pack(fill="x")

    def received(_event):
        print(entry.get(), flush=True)
        entry.delete(0, "end")

    entry.bind("<Return>", received)
    entry.focus_set()
    root.after(200, lambda: print("ready", flush=True))
    root.mainloop()


if __name__ == "__main__":
    main()

n = 0.0
m = 0.0

def incr():
    global n, m
    n += 1
    m += 2

def main():
    for _ in range(2000000):
        incr()
    print(n, m)

main()
